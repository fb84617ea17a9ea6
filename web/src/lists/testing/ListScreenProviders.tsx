// The shared states a list's detail screen reads, made from the real planner, trips and books
// hooks over local lists, with a fixed today; the AI's reply and the profile's name are given.
import { useState, type ReactNode } from "react";
import type { Ai, CallGenerate } from "../../ai/useAi";
import { TodayKeyContext } from "../../store/TodayKey";
import { PlannerProvider, usePlanner } from "../../planner/usePlanner";
import { ProfileProvider, type Profile } from "../../profile/useProfile";
import { AiProvider } from "../../ai/useAi";
import type { DateKey } from "../../store/dates";
import type { Book, Event, Trip } from "../../store/mappers";
import type { Task } from "../../store/tasks";
import { CollectionsProvider, type PlanStore } from "../../store/useCollections";
import { TripsProvider, useTrips } from "../../trips/useTrips";
import { NavigationProvider, type ScreenId } from "../../ui/navigation";
import { BooksProvider, useBooks } from "../useBooks";

export interface ListScreenProvidersProps {
  today: DateKey;
  tasks?: Task[];
  trips?: Trip[];
  events?: Event[];
  books?: Book[];
  callGenerate?: CallGenerate;
  ownerName?: string;
  /** Sees the task list after every change. */
  onTasks?: (tasks: Task[]) => void;
  onScreen?: (screen: ScreenId) => void;
  children: ReactNode;
}

export function ListScreenProviders(props: ListScreenProvidersProps) {
  const { today, callGenerate = async () => [], ownerName = "Ada", onTasks, onScreen = () => {}, children } = props;
  const [tasks, setTasks] = useState(props.tasks ?? []);
  const [trips, setTrips] = useState(props.trips ?? []);
  const [events, setEvents] = useState(props.events ?? []);
  const [books, setBooks] = useState(props.books ?? []);
  const planner = usePlanner({ tasks, setTasks, today, loaded: true, autoClearCompleted: false });
  const tripOps = useTrips({ setTasks, setTrips, setEvents, today });
  const bookOps = useBooks({ setBooks });
  onTasks?.(tasks);
  // Only the lists are read from the collections here.
  const collections = { lists: { tasks, trips, events, books, transactions: [] } } as unknown as PlanStore;
  return (
    <TodayKeyContext.Provider value={today}>
      <NavigationProvider value={{ screen: "list-detail", setScreen: onScreen }}>
        <CollectionsProvider value={collections}>
          <PlannerProvider value={planner}>
            <TripsProvider value={tripOps}>
              <BooksProvider value={bookOps}>
                <AiProvider value={{ callGenerate } as Ai}>
                  <ProfileProvider value={{ name: ownerName } as Profile}>{children}</ProfileProvider>
                </AiProvider>
              </BooksProvider>
            </TripsProvider>
          </PlannerProvider>
        </CollectionsProvider>
      </NavigationProvider>
    </TodayKeyContext.Provider>
  );
}
