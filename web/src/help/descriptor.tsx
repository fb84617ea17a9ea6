import { CircleHelp } from "lucide-react";
import { lazyScreen } from "../ui/lazyScreen";
import type { FeatureDescriptor } from "../ui/navigation";

declare module "../ui/navigation" {
  interface ScreenIds {
    help: true;
  }
}

const HelpScreen = lazyScreen(() => import("./HelpScreen").then((m) => m.HelpScreen));

export const help: FeatureDescriptor = {
  name: "help",
  screens: [{ id: "help", Screen: HelpScreen, nav: { label: "Help", icon: CircleHelp, order: 130 } }],
};
