// The financial planner: income and expenses entered by hand, their totals and the expense
// breakdown; an example summary while there are no entries.
import { Sparkles } from "lucide-react";
import { useCollectionsState } from "../store/useCollections";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { financeExampleRows } from "./figures";
import { FinanceSummary } from "./FinanceSummary";
import { TransactionForm } from "./TransactionForm";
import { TransactionList } from "./TransactionList";
import { useFinanceState } from "./useFinance";

export function FinanceScreen() {
  const theme = useTheme();
  const { transactions } = useCollectionsState().lists;
  const { addTransaction, deleteTransaction } = useFinanceState();

  return (
    <div className="p-6 md:p-10 max-w-3xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <header>
        <div className="text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
          Track Every Dollar
        </div>
        <h1 className="text-3xl md:text-4xl mt-1" style={{ fontFamily: fonts.heading }}>
          Financial Planner
        </h1>
        <p className="text-sm mt-2" style={{ opacity: 0.7 }}>
          Income, expenses, and category breakdowns — the same discipline you bring to your tasks, brought to your
          money. No bank linking required.
        </p>
      </header>
      <div
        className="rounded-sm p-4 space-y-4"
        style={{ background: theme.bg, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
      >
        {transactions.length === 0 ? (
          <>
            <p className="flex items-center gap-1.5 text-xs" style={{ opacity: 0.5 }}>
              <Sparkles size={12} style={{ color: theme.accent }} />
              Example — here's what this looks like once you're using it. Add your own below.
            </p>
            <FinanceSummary rows={financeExampleRows} t={theme} />
          </>
        ) : (
          <>
            <FinanceSummary rows={transactions} t={theme} />
            <TransactionList transactions={transactions} deleteTransaction={deleteTransaction} />
          </>
        )}
      </div>
      <TransactionForm addTransaction={addTransaction} />
    </div>
  );
}
