import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../backend/backendClient", async () => {
  const fake = await import("../backend/testing/fakeGroupsBackend");
  const { fakeBackend } = await import("../backend/testing/fakeSessionBackend");
  return { backendClient: { auth: fakeBackend.auth, from: fake.from, rpc: fake.rpc } };
});

import { resetFakeBackend } from "../backend/testing/fakeSessionBackend";
import { storagePublicPrefix } from "../backend/settings";
import { ThemeContext } from "../ui/ThemeContext";
import { themePresets } from "../ui/theme";
import { MemberProfileCard } from "./MemberProfileCard";
import type { GroupMemberStats } from "./records";
import { answerRpc, resetGroupsBackend, rpcCalls } from "../backend/testing/fakeGroupsBackend";

const member = (fields: Partial<GroupMemberStats> = {}): GroupMemberStats => ({
  user_id: "u2",
  name: "Bo",
  completions_week: 4,
  active_today: true,
  current_streak: 0,
  total_completed_ever: 0,
  badges_visible: true,
  join_date: "2026-03-07",
  ...fields,
});

let onBlock: ReturnType<typeof vi.fn<(userId: string) => void>>;
let cheer: ReturnType<typeof vi.fn<(userId: string) => void>>;

async function open(m: GroupMemberStats, { userId = "me", cheered = {} as Record<string, true> } = {}) {
  await act(async () => {
    render(
      <ThemeContext.Provider value={themePresets[0]}>
        <MemberProfileCard
          member={m}
          onClose={() => {}}
          cheer={cheer}
          cheeredIds={cheered}
          userId={userId}
          onBlock={onBlock}
        />
      </ThemeContext.Provider>,
    );
  });
}
const dialog = () => screen.getByRole("dialog", { name: "Member Profile" });

beforeEach(() => {
  resetFakeBackend();
  resetGroupsBackend();
  onBlock = vi.fn();
  cheer = vi.fn();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("MemberProfileCard", () => {
  it.each([
    [
      { current_streak: 7, total_completed_ever: 100 },
      ["3-Day Streak", "7-Day Streak", "25 Tasks Done", "100 Tasks Done"],
    ],
    [{ current_streak: 3, total_completed_ever: 24 }, ["3-Day Streak"]],
    [{ current_streak: null, total_completed_ever: 25 }, ["25 Tasks Done"]],
    [{ current_streak: 9, total_completed_ever: 200, badges_visible: false }, []],
  ])("badges for %j", async (fields, labels) => {
    await open(member(fields));
    const pills = Array.from(dialog().querySelectorAll("span.rounded-full")).map((p) => p.textContent?.trim());
    expect(pills).toEqual(labels);
    if (labels.length === 0) expect(screen.getByText("No badges shown")).toBeTruthy();
  });

  it("shows the join month, the figures, and a blank line without a join date", async () => {
    await open(member({ total_completed_ever: 31 }));
    expect(dialog().textContent).toContain("Member since March 2026");
    expect(dialog().textContent).toContain("4 this week · active today · 31 tasks done total");
    cleanup();
    await open(member({ join_date: null, active_today: false, completions_week: undefined as unknown as number }));
    expect(dialog().textContent).toContain("\u00a0");
    expect(dialog().textContent).not.toContain("Member since");
    expect(dialog().textContent).toContain("0 this week · 0 tasks done total");
  });

  it("the viewer's own card offers nothing to do", async () => {
    await open(member({ user_id: "me" }));
    for (const label of ["Cheer", "Add friend", "Block"]) expect(screen.queryByText(label)).toBeNull();
  });

  it("a banner preset wins over a banner photo, and a foreign photo is never drawn", async () => {
    const photo = `${storagePublicPrefix()}avatars/u2/pb-1.jpg`;
    await open(member({ profile_background_preset: themePresets[1].id, profile_background_url: photo }));
    expect((dialog().querySelector("[data-banner]") as HTMLElement).style.background).not.toContain("url(");
    cleanup();
    await open(member({ profile_background_url: photo }));
    expect((dialog().querySelector("[data-banner]") as HTMLElement).style.backgroundImage).toContain("pb-1.jpg");
    cleanup();
    await open(member({ profile_background_url: "https://tracker.example/x.jpg" }));
    expect(dialog().querySelector("[data-banner]")).toBeNull();
  });

  it("blocks after the confirmation that names the member, or 'this person'", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    await open(member({ name: "" }));
    await act(async () => void fireEvent.click(screen.getByText("Block")));
    expect(onBlock).not.toHaveBeenCalled();
    expect(confirm.mock.calls[0][0]).toBe(
      "Block this person? They'll be removed from every group and shared list you're both in, and won't be able to reach you again. This is silent — they won't be told.",
    );
    await act(async () => void fireEvent.click(screen.getByText("Block")));
    expect(onBlock).toHaveBeenCalledWith("u2");
  });

  it("a friend request marks the button sent; a failed one only logs", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    answerRpc((name) => (name === "send_friend_request" ? { data: null, error: { message: "nope" } } : undefined));
    await open(member());
    await act(async () => void fireEvent.click(screen.getByText("Add friend")));
    expect(screen.getByText("Add friend")).toBeTruthy();
    expect(log).toHaveBeenCalledWith("send friend request failed:", { message: "nope" });
    answerRpc((name) => (name === "send_friend_request" ? { data: null, error: null } : undefined));
    await act(async () => void fireEvent.click(screen.getByText("Add friend")));
    expect(screen.getByText("Request sent").closest("button")?.disabled).toBe(true);
    expect(rpcCalls.filter((c) => c.name === "send_friend_request").map((c) => c.args)).toEqual([
      { p_target: "u2" },
      { p_target: "u2" },
    ]);
  });

  it("a cheered member cannot be cheered again", async () => {
    await open(member(), { cheered: { u2: true } });
    expect(screen.getByText("Cheered").closest("button")?.disabled).toBe(true);
  });
});
