import { Wallet } from "lucide-react";
import { lazyScreen } from "../ui/lazyScreen";
import type { FeatureDescriptor } from "../ui/navigation";

declare module "../ui/navigation" {
  interface ScreenIds {
    finance: true;
  }
}

const FinanceScreen = lazyScreen(() => import("./FinanceScreen").then((m) => m.FinanceScreen));

export const finance: FeatureDescriptor = {
  name: "finance",
  screens: [{ id: "finance", Screen: FinanceScreen, nav: { label: "Finance", icon: Wallet, order: 50 } }],
};
