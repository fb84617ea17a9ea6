import { CircleHelp } from "lucide-react";
import type { FeatureDescriptor } from "../ui/navigation";
import { HelpScreen } from "./HelpScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    help: true;
  }
}

export const help: FeatureDescriptor = {
  name: "help",
  screens: [{ id: "help", Screen: HelpScreen, nav: { label: "Help", icon: CircleHelp, order: 130 } }],
};
