import { Sparkles } from "lucide-react";
import { lazyScreen } from "../ui/lazyScreen";
import type { FeatureDescriptor } from "../ui/navigation";

declare module "../ui/navigation" {
  interface ScreenIds {
    generate: true;
  }
}

const GenerateScreen = lazyScreen(() => import("./GenerateScreen").then((m) => m.GenerateScreen));

export const ai: FeatureDescriptor = {
  name: "ai",
  screens: [{ id: "generate", Screen: GenerateScreen, nav: { label: "Generate", icon: Sparkles, order: 30 } }],
};
