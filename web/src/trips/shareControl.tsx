// The trips and events screen's share control: the one place that hands the list share dialog to
// the screen (a null dialog would leave the control out).
import type { ComponentType } from "react";
import { ListShareDialog } from "../sharing/ListShareDialog";

export interface ContainerShareDialogProps {
  listType: "trip" | "event";
  listKey: string;
  listName: string;
  ownerName: string;
  onClose: () => void;
}

export const ContainerShareDialog: ComponentType<ContainerShareDialogProps> | null = ListShareDialog;
