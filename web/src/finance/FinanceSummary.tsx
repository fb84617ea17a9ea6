// The totals of income, expenses and net, and the expense breakdown by category.
import { TrendingDown, TrendingUp, Wallet, type LucideIcon } from "lucide-react";
import { fonts } from "../ui/looks";
import { withAlpha, type Theme } from "../ui/theme";
import { expenseBreakdown, financeTotals, formatMoney, formatPlainMoney, type MoneyRow } from "./figures";

function TotalCard({ icon: Icon, label, amount, theme }: { icon: LucideIcon; label: string; amount: number; theme: Theme }) {
  return (
    <div className="rounded-sm p-4" style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}>
      <div className="flex items-center gap-1.5 text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
        <Icon size={12} />
        {label}
      </div>
      <div data-testid={`total-${label}`} className="text-2xl mt-1" style={{ fontFamily: fonts.heading }}>
        {formatMoney(amount)}
      </div>
    </div>
  );
}

export function FinanceSummary({ rows, t }: { rows: readonly MoneyRow[]; t: Theme }) {
  const totals = financeTotals(rows);
  const breakdown = expenseBreakdown(rows);
  const hasExpense = rows.some((r) => r.type === "Expense");
  return (
    <div className="space-y-4">
      <div className="grid gap-3 md:grid-cols-3">
        <TotalCard icon={TrendingUp} label="Income" amount={totals.income} theme={t} />
        <TotalCard icon={TrendingDown} label="Expenses" amount={totals.expenses} theme={t} />
        <TotalCard icon={Wallet} label="Net" amount={totals.net} theme={t} />
      </div>
      {hasExpense && (
        <section aria-label="By Category" className="rounded-sm p-4 space-y-3" style={{ background: t.panel, border: `1px solid ${withAlpha(t.text, 0.1)}` }}>
          <div className="text-[10px] uppercase tracking-widest font-mono" style={{ opacity: 0.6 }}>
            By Category
          </div>
          {breakdown.map((c) => (
            <div key={c.category} data-testid="category-line">
              <div className="flex justify-between text-sm">
                <span>{c.category}</span>
                <span style={{ fontFamily: fonts.mono }}>{formatPlainMoney(c.total)}</span>
              </div>
              <div className="h-1 mt-1 rounded-full" style={{ background: withAlpha(t.text, 0.1) }}>
                <div data-testid="category-bar" className="h-1 rounded-full" style={{ width: `${c.percent}%`, background: t.accent }} />
              </div>
            </div>
          ))}
        </section>
      )}
    </div>
  );
}
