import { Sparkles } from "lucide-react";
import type { FeatureDescriptor } from "../ui/navigation";
import { GenerateScreen } from "./GenerateScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    generate: true;
  }
}

export const ai: FeatureDescriptor = {
  name: "ai",
  screens: [{ id: "generate", Screen: GenerateScreen, nav: { label: "Generate", icon: Sparkles, order: 30 } }],
};
