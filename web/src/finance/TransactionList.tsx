// The entered transactions, newest first, each with its signed amount and a delete button.
import { Trash2 } from "lucide-react";
import type { Transaction } from "../store/mappers";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { entriesNewestFirst, formatMoney } from "./figures";

const INCOME_GREEN = "#7C9470";

export function TransactionList({
  transactions,
  deleteTransaction,
}: {
  transactions: Transaction[];
  deleteTransaction: (id: string) => void;
}) {
  const theme = useTheme();
  const border = `1px solid ${withAlpha(theme.text, 0.1)}`;
  return (
    <section aria-label="Transactions" className="rounded-sm p-4" style={{ background: theme.panel, border }}>
      <div className="text-[10px] uppercase tracking-widest font-mono mb-2" style={{ opacity: 0.6 }}>
        Transactions
      </div>
      <ul>
        {entriesNewestFirst(transactions).map((entry) => {
          const isIncome = entry.type === "Income";
          return (
            <li key={entry.id} className="flex items-center gap-3 py-2" style={{ borderTop: border }}>
              <div className="min-w-0 flex-1">
                <div className="truncate text-sm">{entry.name}</div>
                <div className="text-[10px] uppercase tracking-widest font-mono" style={{ opacity: 0.5 }}>
                  {entry.category} · {entry.date ?? ""}
                </div>
              </div>
              <div
                data-testid="entry-amount"
                className="text-sm"
                style={{ fontFamily: fonts.mono, color: isIncome ? INCOME_GREEN : withAlpha(theme.text, 0.7) }}
              >
                {isIncome ? "+" : "−"}
                {formatMoney(entry.amount)}
              </div>
              <button
                type="button"
                aria-label={`Delete ${entry.name}`}
                onClick={() => deleteTransaction(entry.id)}
                style={{ opacity: 0.6 }}
              >
                <Trash2 size={14} />
              </button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
