import { Wallet } from "lucide-react";
import type { FeatureDescriptor } from "../ui/navigation";
import { FinanceScreen } from "./FinanceScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    finance: true;
  }
}

export const finance: FeatureDescriptor = {
  name: "finance",
  screens: [{ id: "finance", Screen: FinanceScreen, nav: { label: "Finance", icon: Wallet, order: 50 } }],
};
