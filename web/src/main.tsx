import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <main className="flex min-h-screen items-center justify-center bg-stone-100 text-stone-800">
      <h1 className="text-3xl">Vantry</h1>
    </main>
  </StrictMode>,
);
