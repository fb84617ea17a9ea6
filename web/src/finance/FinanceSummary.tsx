// The totals of income, expenses and net, and the expense breakdown by category.
import { Fragment } from "react";
import { TrendingDown, TrendingUp, Wallet, type LucideIcon } from "lucide-react";
import { fonts } from "../ui/looks";
import { withAlpha, type Theme } from "../ui/theme";
import { expenseBreakdown, financeTotals, formatMoney, formatPlainMoney, moneyChunks, type MoneyRow } from "./figures";

// A digit of the heading font is a little over half an em wide.
const FIGURE_EM_PER_CHAR = 0.62;

/** Shrinks a long total to the card's width (a 19-character figure fits three cards at 768 px). */
function figureSize(text: string): string {
  return `max(0.75rem, min(1.5rem, calc(100cqi / ${(text.length * FIGURE_EM_PER_CHAR).toFixed(2)})))`;
}

function TotalCard({
  icon: Icon,
  label,
  amount,
  theme,
}: {
  icon: LucideIcon;
  label: string;
  amount: number;
  theme: Theme;
}) {
  const figure = formatMoney(amount);
  // Only a figure that cannot fit on one line at the smallest size wraps, and only after a separator.
  const chunks = moneyChunks(amount);
  return (
    <div
      className="rounded-sm p-4 min-w-0"
      style={{
        background: theme.panel,
        border: `1px solid ${withAlpha(theme.text, 0.1)}`,
        containerType: "inline-size",
      }}
    >
      <div
        className="flex items-center gap-1.5 text-[10px] uppercase tracking-widest font-mono"
        style={{ color: theme.accentSoft }}
      >
        <Icon size={12} />
        {label}
      </div>
      <div
        data-testid={`total-${label}`}
        className="text-2xl mt-1"
        style={{ fontFamily: fonts.heading, fontSize: figureSize(figure), lineHeight: 1.3, overflowWrap: "anywhere" }}
      >
        {chunks.map((chunk, i) => (
          <Fragment key={i}>
            {i > 0 && <wbr />}
            {chunk}
          </Fragment>
        ))}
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
        <section
          aria-label="By Category"
          className="rounded-sm p-4 space-y-3"
          style={{ background: t.panel, border: `1px solid ${withAlpha(t.text, 0.1)}` }}
        >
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
                <div
                  data-testid="category-bar"
                  className="h-1 rounded-full"
                  style={{ width: `${c.percent}%`, background: t.accent }}
                />
              </div>
            </div>
          ))}
        </section>
      )}
    </div>
  );
}
