import { Settings as SettingsIcon } from "lucide-react";
import { useAccount } from "../session/AccountContext";
import type { FeatureDescriptor } from "../ui/navigation";
import { SettingsScreen } from "./SettingsScreen";
import { useSettingsState } from "./useSettings";

declare module "../ui/navigation" {
  interface ScreenIds {
    settings: true;
  }
}

function Settings() {
  const s = useSettingsState();
  const { exportMyData } = useAccount();
  return (
    <SettingsScreen
      notificationPrefs={s.notificationPrefs}
      setNotificationPrefs={s.setNotificationPrefs}
      autoClearCompleted={s.autoClearCompleted}
      setAutoClearCompleted={s.setAutoClearCompleted}
      exportMyData={exportMyData}
    />
  );
}

export const settings: FeatureDescriptor = {
  name: "settings",
  screens: [{ id: "settings", Screen: Settings, nav: { label: "Settings", icon: SettingsIcon, order: 120 } }],
};
