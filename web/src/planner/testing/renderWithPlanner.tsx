// A planner screen or section around the real planner state of a task list, without the rest of App.
import { render } from "@testing-library/react";
import { useState, type ReactElement } from "react";
import type { DateKey } from "../../store/dates";
import type { Task } from "../../store/tasks";
import { PlannerProvider, usePlanner } from "../usePlanner";

export function renderWithPlanner(ui: ReactElement, { tasks = [], today }: { tasks?: Task[]; today: DateKey }) {
  function WithPlanner() {
    const [list, setList] = useState(tasks);
    const planner = usePlanner({ tasks: list, setTasks: setList, today, loaded: true, autoClearCompleted: false });
    return <PlannerProvider value={planner}>{ui}</PlannerProvider>;
  }
  return render(<WithPlanner />);
}
