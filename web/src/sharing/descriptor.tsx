import { lazyScreen } from "../ui/lazyScreen";
import type { FeatureDescriptor } from "../ui/navigation";

declare module "../ui/navigation" {
  interface ScreenIds {
    "shared-list": true;
    "public-list": true;
  }
}

const SharedListScreen = lazyScreen(() => import("./SharedListScreen").then((m) => m.SharedListScreen));
const PublicListScreen = lazyScreen(() => import("./SharedListScreen").then((m) => m.PublicListScreen));

export const sharing: FeatureDescriptor = {
  name: "sharing",
  screens: [
    { id: "shared-list", Screen: SharedListScreen, sessionOnly: true },
    { id: "public-list", Screen: PublicListScreen, sessionOnly: true },
  ],
};
