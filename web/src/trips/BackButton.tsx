import { ChevronLeft } from "lucide-react";
import { fonts } from "../ui/looks";

export function BackButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex items-center gap-1 text-[11px] uppercase tracking-widest"
      style={{ fontFamily: fonts.mono, opacity: 0.7 }}
    >
      <ChevronLeft size={14} /> {label}
    </button>
  );
}
