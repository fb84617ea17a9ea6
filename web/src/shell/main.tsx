import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../index.css";
import { AuthProvider } from "../session/AuthProvider";
import { App } from "./App";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AuthProvider>
      <App />
    </AuthProvider>
  </StrictMode>,
);
