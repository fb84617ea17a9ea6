import { Wallet } from "lucide-react";
import { useCollectionsState } from "../store/useCollections";
import { useTripsState } from "../trips/useTrips";
import type { FeatureDescriptor } from "../ui/navigation";
import { FinanceScreen } from "./FinanceScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    finance: true;
  }
}

function Finance() {
  const { lists } = useCollectionsState();
  const trips = useTripsState();
  return <FinanceScreen transactions={lists.transactions} addTransaction={trips.addTransaction} deleteTransaction={trips.deleteTransaction} />;
}

export const finance: FeatureDescriptor = {
  name: "finance",
  screens: [{ id: "finance", Screen: Finance, nav: { label: "Finance", icon: Wallet, order: 50 } }],
};
