// The financial planner: income and expenses entered by hand, their totals and the expense
// breakdown; an example summary while there are no entries.
import { useState, type FormEvent } from "react";
import { Plus, Sparkles, Trash2, TrendingDown, TrendingUp, Wallet, type LucideIcon } from "lucide-react";
import type { FinanceScreenProps } from "../shell/screens";
import { Chip } from "../ui/atoms";
import { financeCategories } from "../ui/constants";
import { fonts } from "../ui/looks";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { useSharedTodayKey } from "../planner/TodayKey";
import {
  entriesNewestFirst,
  expenseBreakdown,
  financeExampleRows,
  financeTotals,
  formatMoney,
  formatPlainMoney,
  transactionTypes,
  type MoneyRow,
} from "./figures";
import { MAX_AMOUNT } from "../ui/bounds";

const INCOME_GREEN = "#7C9470";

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

export function FinanceScreen({ transactions, addTransaction, deleteTransaction }: FinanceScreenProps) {
  const theme = useTheme();
  const today = useSharedTodayKey();
  const [formOpen, setFormOpen] = useState(false);
  const [name, setName] = useState("");
  const [amount, setAmount] = useState("");
  const [type, setType] = useState<string>("Expense");
  const [category, setCategory] = useState<string>(financeCategories[0]);
  const border = `1px solid ${withAlpha(theme.text, 0.1)}`;

  const submitTransaction = (e: FormEvent) => {
    e.preventDefault();
    if (!name.trim() || amount.trim() === "") return;
    addTransaction(name, amount, type, category, today);
    setName("");
    setAmount("");
    setFormOpen(false);
  };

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
          Income, expenses, and category breakdowns — the same discipline you bring to your tasks, brought to your money. No bank linking required.
        </p>
      </header>
      <div className="rounded-sm p-4 space-y-4" style={{ background: theme.bg, border }}>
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
                      <button type="button" aria-label={`Delete ${entry.name}`} onClick={() => deleteTransaction(entry.id)} style={{ opacity: 0.6 }}>
                        <Trash2 size={14} />
                      </button>
                    </li>
                  );
                })}
              </ul>
            </section>
          </>
        )}
      </div>
      {formOpen ? (
        <form aria-label="Transaction form" onSubmit={submitTransaction} className="rounded-sm p-4 space-y-3" style={{ background: theme.panel, border }}>
          <input
            autoFocus
            value={name}
            onChange={(e) => setName(e.target.value)}
            placeholder="What was it?"
            className="w-full rounded-sm px-3 py-2 text-sm bg-transparent outline-none"
            style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text }}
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
              style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text, colorScheme: theme.light ? "light" : "dark" }}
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
            <button type="submit" className="px-4 py-2 rounded-sm uppercase tracking-widest text-[11px]" style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}>
              Add transaction
            </button>
            <button
              type="button"
              onClick={() => setFormOpen(false)}
              className="px-4 py-2 rounded-sm uppercase tracking-widest text-[11px]"
              style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text, fontFamily: fonts.mono }}
            >
              Cancel
            </button>
          </div>
        </form>
      ) : (
        <button
          type="button"
          onClick={() => setFormOpen(true)}
          className="w-full flex items-center justify-center gap-1 py-3 rounded-sm uppercase tracking-widest text-[11px]"
          style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
        >
          <Plus size={14} /> Add a transaction
        </button>
      )}
    </div>
  );
}
