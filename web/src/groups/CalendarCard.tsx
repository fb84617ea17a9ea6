// The selected group's shared calendar; the user may delete the events they added.
import { Calendar, Plus, Trash2 } from "lucide-react";
import { formatShortDate } from "../store/dates";
import { maxLengths } from "../ui/bounds";
import { fonts, primaryButton, textInput } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import { buttonClass, faint, GroupCard, submit } from "./GroupCard";
import type { Group, GroupEvent } from "./records";
import type { GroupEvents } from "./useGroupEvents";

export function CalendarCard({ group, userId, events }: { group: Group; userId: string | null; events: GroupEvents }) {
  const theme = useTheme();
  return (
    <GroupCard label="Calendar">
      <div className="flex items-center gap-2 mb-3">
        <Calendar size={16} />
        <span style={{ fontFamily: fonts.heading }}>{group.name}'s Calendar</span>
      </div>
      {events.groupEvents.length === 0 && (
        <p className="text-[12px]" style={faint(theme, 0.4)}>
          No shared events yet.
        </p>
      )}
      <ul className="space-y-2">
        {events.groupEvents.map((ev) => (
          <EventRow key={ev.id} event={ev} own={ev.created_by === userId} onDelete={() => events.deleteEvent(ev.id)} />
        ))}
      </ul>
      {events.showEventForm ? (
        <EventForm events={events} />
      ) : (
        <button
          type="button"
          className="inline-flex items-center gap-1 mt-3 text-[11px] uppercase tracking-widest font-mono"
          style={{ color: theme.accent }}
          onClick={() => events.setShowEventForm(true)}
        >
          <Plus size={12} /> Add event — notifies the group
        </button>
      )}
    </GroupCard>
  );
}

function EventRow({ event, own, onDelete }: { event: GroupEvent; own: boolean; onDelete: () => void }) {
  const theme = useTheme();
  const [month, day] = formatShortDate(event.date).split(" ");
  return (
    <li data-event={event.id} className="flex items-center gap-3">
      <div className="rounded-sm text-center py-1 shrink-0" style={{ width: 44, background: theme.panel2 }}>
        <div className="text-[9px] uppercase font-mono" style={{ color: theme.accentSoft }}>
          {month}
        </div>
        <div style={{ fontFamily: fonts.heading }}>{day}</div>
      </div>
      <span className="truncate text-sm flex-1" style={{ opacity: 0.85 }}>
        {event.name}
      </span>
      {own && (
        <button type="button" aria-label="Delete event" style={{ opacity: 0.35 }} onClick={onDelete}>
          <Trash2 size={14} />
        </button>
      )}
    </li>
  );
}

function EventForm({ events }: { events: GroupEvents }) {
  const theme = useTheme();
  return (
    <form className="flex flex-wrap gap-2 mt-3" onSubmit={submit(events.addEvent)}>
      <input
        autoFocus
        aria-label="Event name"
        placeholder="Event name"
        value={events.eventName}
        maxLength={maxLengths.groupEventName}
        onChange={(e) => events.setEventName(e.target.value)}
        className="flex-1 min-w-[10rem] rounded-sm px-3 py-2 text-sm"
        style={textInput(theme)}
      />
      <input
        type="date"
        aria-label="Event date"
        value={events.eventDate}
        onChange={(e) => events.setEventDate(e.target.value)}
        className="rounded-sm px-3 py-2 text-sm"
        style={textInput(theme)}
      />
      <button type="submit" className={buttonClass} style={primaryButton(theme)}>
        Add
      </button>
    </form>
  );
}
