import { LayoutGrid } from "lucide-react";
import type { FeatureDescriptor } from "../ui/navigation";
import { ListDetailScreen } from "./ListDetailScreen";
import { ListsScreen } from "./ListsScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    lists: true;
    "list-detail": true;
  }
}

export const lists: FeatureDescriptor = {
  name: "lists",
  screens: [
    { id: "lists", Screen: ListsScreen, nav: { label: "Lists", icon: LayoutGrid, order: 40 } },
    { id: "list-detail", Screen: ListDetailScreen, navUnder: "lists", sessionOnly: true },
  ],
};
