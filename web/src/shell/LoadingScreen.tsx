import { Crown } from "lucide-react";
import { GlobalStyles } from "../ui/GlobalStyles";
import { defaultTheme } from "../ui/theme";

export function LoadingScreen() {
  return (
    <div
      data-testid="loading-screen"
      className="min-h-screen flex items-center justify-center"
      style={{ background: defaultTheme.bg, fontFamily: "Jost, sans-serif" }}
    >
      <GlobalStyles />
      <Crown size={22} color={defaultTheme.accent} className="animate-pulse" />
    </div>
  );
}
