// The screen of the Travel and Events lists: the containers (trips or events) with a create form,
// and one container's detail with its linked tasks and, for events, a generated checklist.
import { useState, type FormEvent } from "react";
import { PartyPopper, Plane } from "lucide-react";
import { useAiState } from "../ai/useAi";
import { useSharedTodayKey } from "../store/TodayKey";
import { usePlannerState } from "../planner/usePlanner";
import { useProfileState } from "../profile/useProfile";
import { useCollectionsState } from "../store/useCollections";
import { useNavigation } from "../ui/navigation";
import { ContainerDetail } from "./ContainerDetail";
import { ContainerList, useContainerDraft } from "./ContainerList";
import { linkedTasks, sortContainers, type Container, type ContainerMode } from "./containers";
import { useChecklist } from "./useChecklist";
import { useContainerTaskForm } from "./useContainerTaskForm";
import { useTripsState } from "./useTrips";

export function TripsEventsScreen({ mode }: { mode: ContainerMode }) {
  const today = useSharedTodayKey();
  const { tasks, toggleComplete, deleteTask, updateTask, addCategoryTask } = usePlannerState();
  const { lists } = useCollectionsState();
  const trips = useTripsState();
  const { callGenerate } = useAiState();
  const ownerName = useProfileState().name;
  const { setScreen } = useNavigation();
  const containers: Container[] = mode === "trip" ? lists.trips : lists.events;
  const addContainer = mode === "trip" ? trips.addTrip : trips.addEvent;
  const Icon = mode === "trip" ? Plane : PartyPopper;

  const draft = useContainerDraft(today);
  const [openContainerId, setOpenContainerId] = useState<string | null>(null);
  const [shareOpen, setShareOpen] = useState(false);
  const taskForm = useContainerTaskForm({ mode, today, updateTask, addCategoryTask });
  const checklist = useChecklist({ callGenerate, addCategoryTask, today });

  const open = openContainerId ? containers.find((c) => c.id === openContainerId) : undefined;

  const openContainer = (id: string) => {
    checklist.openFor(id);
    setOpenContainerId(id);
  };

  const createContainer = (e: FormEvent) => {
    e.preventDefault();
    if (!draft.draftName.trim()) return;
    const id = addContainer(draft.draftName, draft.draftDate);
    draft.clear();
    if (id) openContainer(id);
  };

  if (!open) {
    return (
      <ContainerList
        mode={mode}
        icon={Icon}
        list={sortContainers(containers)}
        today={today}
        draft={draft}
        onOpen={openContainer}
        onCreate={createContainer}
        onBack={() => setScreen("lists")}
      />
    );
  }
  return (
    <ContainerDetail
      mode={mode}
      icon={Icon}
      ownerName={ownerName}
      shareOpen={shareOpen}
      setShareOpen={setShareOpen}
      checklist={checklist}
      onBack={() => setOpenContainerId(null)}
      container={open}
      rows={linkedTasks(tasks, mode, open.id, today)}
      today={today}
      toggleComplete={toggleComplete}
      deleteTask={deleteTask}
      form={taskForm}
    />
  );
}
