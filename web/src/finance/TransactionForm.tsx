// The form that adds a transaction (dated today), and the button that opens it.
import { useState, type FormEvent } from "react";
import { Plus } from "lucide-react";
import { useSharedTodayKey } from "../store/TodayKey";
import { Chip } from "../ui/atoms";
import { MAX_AMOUNT, maxLengths } from "../ui/bounds";
import { financeCategories } from "../ui/constants";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { transactionTypes } from "./figures";
import type { Finance } from "./useFinance";

export function TransactionForm({ addTransaction }: Pick<Finance, "addTransaction">) {
  const theme = useTheme();
  const today = useSharedTodayKey();
  const [formOpen, setFormOpen] = useState(false);
  const [name, setName] = useState("");
  const [amount, setAmount] = useState("");
  const [type, setType] = useState<string>("Expense");
  const [category, setCategory] = useState<string>(financeCategories[0]);
  const field = { border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text };

  const submitTransaction = (e: FormEvent) => {
    e.preventDefault();
    if (!name.trim() || amount.trim() === "") return;
    addTransaction(name, amount, type, category, today);
    setName("");
    setAmount("");
    setFormOpen(false);
  };

  if (!formOpen) {
    return (
      <button
        type="button"
        onClick={() => setFormOpen(true)}
        className="w-full flex items-center justify-center gap-1 py-3 rounded-sm uppercase tracking-widest text-[11px]"
        style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
      >
        <Plus size={14} /> Add a transaction
      </button>
    );
  }
  return (
    <form
      aria-label="Transaction form"
      onSubmit={submitTransaction}
      className="rounded-sm p-4 space-y-3"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      <input
        autoFocus
        value={name}
        onChange={(e) => setName(e.target.value)}
        maxLength={maxLengths.transactionName}
        placeholder="What was it?"
        className="w-full rounded-sm px-3 py-2 text-sm bg-transparent outline-none"
        style={field}
      />
      <div className="flex flex-wrap items-center gap-2">
        <input
          type="number"
          min={0}
          max={MAX_AMOUNT}
          step={0.01}
          value={amount}
          onChange={(e) => setAmount(e.target.value)}
          placeholder="Amount"
          className="w-36 rounded-sm px-3 py-2 text-sm bg-transparent outline-none"
          style={{ ...field, colorScheme: theme.light ? "light" : "dark" }}
        />
        {transactionTypes.map((tp) => (
          <Chip key={tp} active={type === tp} onClick={() => setType(tp)}>
            {tp}
          </Chip>
        ))}
      </div>
      <div className="flex flex-wrap gap-1.5" aria-label="Category">
        {financeCategories.map((c) => (
          <Chip key={c} active={category === c} onClick={() => setCategory(c)}>
            {c}
          </Chip>
        ))}
      </div>
      <div className="flex gap-2">
        <button
          type="submit"
          className="px-4 py-2 rounded-sm uppercase tracking-widest text-[11px]"
          style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
        >
          Add transaction
        </button>
        <button
          type="button"
          onClick={() => setFormOpen(false)}
          className="px-4 py-2 rounded-sm uppercase tracking-widest text-[11px]"
          style={{ ...field, fontFamily: fonts.mono }}
        >
          Cancel
        </button>
      </div>
    </form>
  );
}
