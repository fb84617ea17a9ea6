import { CircleHelp } from "lucide-react";
import { useAccount } from "../session/AccountContext";
import type { FeatureDescriptor } from "../ui/navigation";
import { HelpScreen } from "./HelpScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    help: true;
  }
}

function Help() {
  return <HelpScreen userEmail={useAccount().userEmail} />;
}

export const help: FeatureDescriptor = {
  name: "help",
  screens: [{ id: "help", Screen: Help, nav: { label: "Help", icon: CircleHelp, order: 130 } }],
};
