import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { failed, fakeFriendsApi, ok } from "./testing/fakeFriendsApi";
import { FriendProfileCard } from "./FriendProfileCard";
import { detailsLine, taglineOf } from "./profileDetails";
import { PublicProfileCard } from "./PublicProfileCard";
import type { PublicProfileRow } from "./records";

const storage = `${window.location.origin}/storage/v1/object/public/avatars/u1/`;

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => errors.mockRestore());

describe("detailsLine", () => {
  const cases: [string, PublicProfileRow, string][] = [
    ["two pronouns and a gender, no age", { pronouns: ["she", "they"], gender_identity: "Woman" }, "she/they · Woman"],
    ["all three", { age: "36", pronouns: ["he"], gender_identity: "Man" }, "36 · he · Man"],
    ["an empty pronoun list adds nothing", { age: "20", pronouns: [] }, "20"],
    ["an empty age is absent", { age: "  ", gender_identity: "Nonbinary" }, "Nonbinary"],
    ["nothing public", { pronouns: null, age: null }, ""],
  ];
  it.each(cases)("%s", (_label, row, line) => expect(detailsLine(row)).toBe(line));
  it("a tagline is there only when not blank", () => {
    expect(taglineOf({ tagline: "Hi" })).toBe("Hi");
    expect(taglineOf({ tagline: " " })).toBe("");
    expect(taglineOf(null)).toBe("");
  });
});

describe("PublicProfileCard", () => {
  it("while loading shows … , a blank join line, an empty avatar and a working Add friend", async () => {
    const api = fakeFriendsApi({ public_profile: () => new Promise(() => {}), send_friend_request: () => ok("req-1") });
    const { container } = render(<PublicProfileCard userId="u1" onClose={() => {}} api={api} />);
    expect(screen.getByText("…")).toBeTruthy();
    expect(screen.queryByText(/Member since/)).toBeNull();
    expect(container.querySelector('[data-avatar="initial"]')?.textContent).toBe("");
    fireEvent.click(screen.getByRole("button", { name: "Add friend" }));
    const sent = await screen.findByRole("button", { name: "Request sent" });
    expect((sent as HTMLButtonElement).disabled).toBe(true);
    expect(api.callsOf("send_friend_request")).toEqual([{ p_target: "u1" }]);
    expect(api.notices).toEqual([{ requestId: "req-1", kind: "requested" }]);
  });

  it("shows what came back: tagline alone, user name, join month, the banner photo of our storage", async () => {
    const api = fakeFriendsApi({
      public_profile: () =>
        ok([
          {
            name: "Ada",
            username: "ada",
            join_date: "2026-03-05",
            tagline: "Build things",
            pronouns: [],
            profile_background_url: storage + "b.png",
          },
        ]),
    });
    const { container } = render(<PublicProfileCard userId="u1" onClose={() => {}} api={api} />);
    await screen.findByText("Ada");
    expect(screen.getByText("@ada")).toBeTruthy();
    expect(screen.getByText("Member since March 2026")).toBeTruthy();
    const about = container.querySelector("[data-profile-about]")!;
    expect(about.textContent).toBe('"Build things"');
    expect(about.querySelectorAll("p")).toHaveLength(1);
    const banner = container.querySelector('[data-banner="photo"]') as HTMLElement;
    expect(banner.style.backgroundImage).toContain(`url("${storage}b.png")`);
  });

  it("draws an empty band for an unknown preset and no banner for a photo from elsewhere", async () => {
    const api = fakeFriendsApi({
      public_profile: () => ok([{ name: "Ada", profile_background_preset: "no-such-preset" }]),
    });
    const { container, unmount } = render(<PublicProfileCard userId="u1" onClose={() => {}} api={api} />);
    await screen.findByText("Ada");
    const band = container.querySelector('[data-banner="preset"]') as HTMLElement;
    expect(band.style.height).toBe("80px");
    expect(band.style.background).toBe("");
    unmount();
    api.handlers.public_profile = () => ok([{ name: "Ada", profile_background_url: "https://tracker.example/x.png" }]);
    const other = render(<PublicProfileCard userId="u1" onClose={() => {}} api={api} />);
    await screen.findByText("Ada");
    expect(other.container.querySelector("[data-banner]")).toBeNull();
  });

  it("a missing profile leaves only its sentence; a failed call does not", async () => {
    const api = fakeFriendsApi({ public_profile: () => ok([]) });
    const view = render(<PublicProfileCard userId="u1" onClose={() => {}} api={api} />);
    await screen.findByText("This profile isn't available anymore.");
    expect(screen.queryByRole("button", { name: "Add friend" })).toBeNull();
    expect(screen.getByRole("button", { name: "Close" })).toBeTruthy();
    view.unmount();
    api.handlers.public_profile = () => failed();
    render(<PublicProfileCard userId="u1" onClose={() => {}} api={api} />);
    await waitFor(() =>
      expect(errors.mock.calls.some((c: unknown[]) => c[0] === "public profile fetch failed:")).toBe(true),
    );
    expect(screen.queryByText("This profile isn't available anymore.")).toBeNull();
    expect(screen.getByRole("button", { name: "Add friend" })).toBeTruthy();
  });

  it("a failed request keeps Add friend; a public list opens with the profile's name and the card stays", async () => {
    const openPublicList = vi.fn();
    const onClose = vi.fn();
    const api = fakeFriendsApi({
      public_profile: () => ok([{ name: "Ada", username: "ada" }]),
      public_list_names: () => ok([{ list_type: "category", list_key: "Workout", list_name: "Workout" }]),
      send_friend_request: () => failed(),
    });
    render(<PublicProfileCard userId="u1" onClose={onClose} openPublicList={openPublicList} api={api} />);
    fireEvent.click(await screen.findByRole("button", { name: "Add friend" }));
    await waitFor(() =>
      expect(errors.mock.calls.some((c: unknown[]) => c[0] === "send friend request failed:")).toBe(true),
    );
    expect(screen.getByRole("button", { name: "Add friend" })).toBeTruthy();
    expect(api.notices).toEqual([]);

    fireEvent.click(await screen.findByRole("button", { name: "Workout" }));
    expect(openPublicList).toHaveBeenCalledWith({
      owner_id: "u1",
      owner_name: "Ada",
      list_type: "category",
      list_key: "Workout",
      list_name: "Workout",
    });
    expect(screen.getByText("Public Lists")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalled();
  });
});

describe("FriendProfileCard", () => {
  const friend = { friend_id: "f1", name: "Zed", nickname: "Bestie", avatar_url: "" };

  it("keeps the nickname as heading after the profile answers, and has no Block without onBlock", async () => {
    let answer: (a: { data: unknown; error: unknown }) => void = () => {};
    const api = fakeFriendsApi({ friend_profile: () => new Promise((r) => (answer = r)) });
    render(<FriendProfileCard friend={friend} onClose={() => {}} api={api} />);
    expect(screen.getByText("Bestie")).toBeTruthy();
    await act(async () =>
      answer(ok([{ name: "Zed Zedson", join_date: "2025-11-20", profile_background_preset: "oxblood" }])),
    );
    await screen.findByText("Member since November 2025");
    expect(screen.getByText("Bestie")).toBeTruthy();
    expect(screen.queryByText("Zed Zedson")).toBeNull();
    expect(screen.queryByRole("button", { name: "Block" })).toBeNull();
    expect(api.callsOf("friend_profile")).toEqual([{ p_friend_id: "f1" }]);
  });

  it("without a nickname shows the profile's name; on a failure the row's name", async () => {
    const onBlock = vi.fn();
    const api = fakeFriendsApi({ friend_profile: () => ok([{ name: "Zed Zedson" }]) });
    const view = render(
      <FriendProfileCard friend={{ ...friend, nickname: "" }} onClose={() => {}} onBlock={onBlock} api={api} />,
    );
    await screen.findByText("Zed Zedson");
    fireEvent.click(screen.getByRole("button", { name: "Block" }));
    expect(onBlock).toHaveBeenCalledWith("f1");
    view.unmount();
    api.handlers.friend_profile = () => failed();
    render(<FriendProfileCard friend={{ ...friend, nickname: null }} onClose={() => {}} api={api} />);
    await waitFor(() => expect(api.callsOf("friend_profile")).toHaveLength(2));
    expect(screen.getByText("Zed")).toBeTruthy();
    expect(errors).not.toHaveBeenCalled();
  });
});
