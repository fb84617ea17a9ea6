import { LayoutGrid } from "lucide-react";
import { lazyScreen } from "../ui/lazyScreen";
import type { FeatureDescriptor } from "../ui/navigation";

declare module "../ui/navigation" {
  interface ScreenIds {
    lists: true;
    "list-detail": true;
  }
}

const ListDetailScreen = lazyScreen(() => import("./ListDetailScreen").then((m) => m.ListDetailScreen));
const ListsScreen = lazyScreen(() => import("./ListsScreen").then((m) => m.ListsScreen));

export const lists: FeatureDescriptor = {
  name: "lists",
  screens: [
    { id: "lists", Screen: ListsScreen, nav: { label: "Lists", icon: LayoutGrid, order: 40 } },
    { id: "list-detail", Screen: ListDetailScreen, navUnder: "lists", sessionOnly: true },
  ],
};
