import { Component, type ErrorInfo, type ReactNode } from "react";

// A screen that throws while rendering leaves the navigation usable; the boundary is keyed by
// screen id, so moving to another screen starts it afresh.

interface Props {
  children: ReactNode;
}

export class ScreenBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("screen render failed:", error, info.componentStack);
  }

  render() {
    if (this.state.failed) {
      return (
        <div role="alert" className="p-6 text-sm" style={{ color: "#E0A9A9" }}>
          This screen ran into a problem. Choose another screen, or reload the page.
        </div>
      );
    }
    return this.props.children;
  }
}
