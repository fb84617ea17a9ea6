import type { FeatureDescriptor } from "../ui/navigation";
import { PublicListScreen, SharedListScreen } from "./SharedListScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    "shared-list": true;
    "public-list": true;
  }
}

export const sharing: FeatureDescriptor = {
  name: "sharing",
  screens: [
    { id: "shared-list", Screen: SharedListScreen, sessionOnly: true },
    { id: "public-list", Screen: PublicListScreen, sessionOnly: true },
  ],
};
