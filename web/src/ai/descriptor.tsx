import { Sparkles } from "lucide-react";
import type { FeatureDescriptor } from "../ui/navigation";
import { GenerateScreen } from "./GenerateScreen";
import { useAiState } from "./useAi";

declare module "../ui/navigation" {
  interface ScreenIds {
    generate: true;
  }
}

function Generate() {
  const ai = useAiState();
  return (
    <GenerateScreen
      aiPrompt={ai.aiPrompt}
      setAiPrompt={ai.setAiPrompt}
      aiLoading={ai.aiLoading}
      aiError={ai.aiError}
      aiSuggestions={ai.aiSuggestions}
      generateWithAI={ai.generateWithAI}
      addSuggestion={ai.addSuggestion}
      addAllSuggestions={ai.addAllSuggestions}
    />
  );
}

export const ai: FeatureDescriptor = {
  name: "ai",
  screens: [{ id: "generate", Screen: Generate, nav: { label: "Generate", icon: Sparkles, order: 30 } }],
};
