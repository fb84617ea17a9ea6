// The Today screen: greeting and quote, the banners, the friends' share card now and then, the
// week's figures and the day's list with its form.
import { useState, type ComponentType } from "react";
import { ShareCard as FriendsShareCard, type ShareCardProps } from "../friends/ShareCard";
import { fonts } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import { DayPanel } from "./DayPanel";
import { drawShareCard } from "./stats";
import { useSharedTodayKey } from "../store/TodayKey";
import { TodayBanners } from "./TodayBanners";
import { LeftUndone, WeekFigures } from "./TodayFigures";
import { QuoteOfTheDay, TodayHeader } from "./TodayHeader";

export interface TodayScreenProps {
  /** The share card shown on a winning draw; the friends' one unless a test gives its own. */
  ShareCard?: ComponentType<Pick<ShareCardProps, "onDismiss">>;
  /** Source of the share-card draw (a number in [0, 1)). */
  random?: () => number;
}

export function TodayScreen({ ShareCard = FriendsShareCard, random = Math.random }: TodayScreenProps) {
  const theme = useTheme();
  const today = useSharedTodayKey();
  // Drawn once per visit.
  const [showShareCard] = useState(() => drawShareCard(random));
  const [shareCardDismissed, setShareCardDismissed] = useState(false);
  return (
    <div className="p-6 md:p-10 max-w-3xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <TodayHeader />
      <QuoteOfTheDay today={today} />
      <TodayBanners />
      {showShareCard && !shareCardDismissed && <ShareCard onDismiss={() => setShareCardDismissed(true)} />}
      <LeftUndone />
      <WeekFigures />
      <DayPanel today={today} />
    </div>
  );
}
