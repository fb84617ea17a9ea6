// Looks the Today screen's sections share.
import { withAlpha, type Theme } from "../ui/theme";

export const caption = "text-[10px] uppercase tracking-widest font-mono";

export const panelBorder = (theme: Theme) => `1px solid ${withAlpha(theme.text, 0.1)}`;
