import { withAlpha, type Theme } from "../ui/theme";

function Switch({ on, onToggle, label, theme }: { on: boolean; onToggle: () => void; label: string; theme: Theme }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      onClick={onToggle}
      className="relative shrink-0 rounded-full transition-colors duration-200"
      style={{ width: 40, height: 24, background: on ? theme.accent : withAlpha(theme.text, 0.2) }}
    >
      <span
        className="absolute rounded-full transition-all duration-200"
        style={{ width: 16, height: 16, top: 4, left: on ? 22 : 4, background: theme.panel }}
      />
    </button>
  );
}

/** A titled on/off setting with its one-line explanation; the switch is named by the title. */
export function SwitchRow(props: { title: string; line: string; on: boolean; onToggle: () => void; theme: Theme }) {
  const { title, line, on, onToggle, theme } = props;
  return (
    <div className="flex items-center justify-between gap-4">
      <div className="min-w-0">
        <div className="text-[14px]" style={{ color: theme.text }}>
          {title}
        </div>
        <div className="text-[12px] mt-0.5" style={{ color: withAlpha(theme.text, 0.45) }}>
          {line}
        </div>
      </div>
      <Switch on={on} onToggle={onToggle} label={title} theme={theme} />
    </div>
  );
}
