// The trips and events screen's share control. The list share dialog is not in this build yet, so
// the control is absent (null); once the dialog exists, this is the one place that hands it over.
import type { ComponentType } from "react";

export interface ContainerShareDialogProps {
  listType: "trip" | "event";
  listKey: string;
  listName: string;
  ownerName: string;
  onClose: () => void;
}

export const ContainerShareDialog: ComponentType<ContainerShareDialogProps> | null = null;
