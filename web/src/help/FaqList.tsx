import { useState } from "react";
import { ChevronRight } from "lucide-react";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { faqEntries } from "./faq";

/** The questions, at most one open at a time. */
export function FaqList() {
  const theme = useTheme();
  const [openFaqIndex, setOpenFaqIndex] = useState<number | null>(null);
  return (
    <div className="space-y-2">
      {faqEntries.map((entry, index) => {
        const open = openFaqIndex === index;
        return (
          <div
            key={entry.q}
            className="rounded-sm"
            style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
          >
            <button
              type="button"
              aria-expanded={open}
              onClick={() => setOpenFaqIndex(open ? null : index)}
              className="w-full flex items-center justify-between gap-4 px-4 py-3 text-left"
            >
              <span className="text-[14px]" style={{ color: theme.text }}>
                {entry.q}
              </span>
              <ChevronRight
                size={14}
                aria-hidden="true"
                className="shrink-0"
                style={{
                  color: theme.text,
                  opacity: 0.4,
                  transform: open ? "rotate(90deg)" : "none",
                  transition: "transform 0.15s",
                }}
              />
            </button>
            {open ? (
              <p className="px-4 pb-4 text-[14px] leading-relaxed" style={{ color: withAlpha(theme.text, 0.65) }}>
                {entry.a}
              </p>
            ) : null}
          </div>
        );
      })}
    </div>
  );
}
