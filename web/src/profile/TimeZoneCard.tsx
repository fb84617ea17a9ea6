import { timeZones } from "../store/dates";
import { useTheme } from "../ui/ThemeContext";
import { Card, CardTitle, fieldClass, fieldStyle, Note } from "./ProfileCard";
import { useProfileState } from "./useProfile";

/** The zone picker; a stored zone missing from the list is kept at its top. */
export function TimeZoneCard() {
  const theme = useTheme();
  const { timezone, setTimezone } = useProfileState();
  const zones = timeZones.includes(timezone) || !timezone ? timeZones : [timezone, ...timeZones];
  return (
    <Card label="Time Zone">
      <CardTitle>Time Zone</CardTitle>
      <Note>Used for your clock, and later for scheduled sends like the daily quote.</Note>
      <select
        aria-label="Time zone"
        value={timezone}
        onChange={(e) => setTimezone(e.target.value)}
        className={fieldClass}
        style={{ ...fieldStyle(theme), background: theme.bg }}
      >
        {zones.map((z) => (
          <option key={z} value={z} style={{ color: "#000" }}>
            {z.replace(/_/g, " ")}
          </option>
        ))}
      </select>
    </Card>
  );
}
