// Ownership offers made to the user, each to accept or decline.
import { outlinedButton, primaryButton } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { buttonClass, GroupCard } from "./GroupCard";
import type { OffersToMe as Offers } from "./useOwnershipOffers";

export function OffersToMe({ offers }: { offers: Offers }) {
  const theme = useTheme();
  return (
    <>
      {offers.incomingOffers.map((offer) => (
        <GroupCard
          key={offer.id}
          label="Ownership offer"
          style={{ border: `1px solid ${withAlpha(theme.accent, 0.4)}` }}
        >
          <div className="flex items-center justify-between gap-3 flex-wrap">
            <p className="text-sm">
              You've been offered ownership of <strong>{offer.groups?.name || "a group"}</strong>.
            </p>
            <div className="flex gap-2">
              <button
                type="button"
                className={buttonClass}
                style={outlinedButton(theme)}
                onClick={() => offers.respond(offer.id, false)}
              >
                Decline
              </button>
              <button
                type="button"
                className={buttonClass}
                style={primaryButton(theme)}
                onClick={() => offers.respond(offer.id, true)}
              >
                Accept
              </button>
            </div>
          </div>
        </GroupCard>
      ))}
    </>
  );
}
