import { describe, expect, it } from "vitest";
import { expiredLinkNotice, failedLinkNotice, readAddress, unknownInviteId } from "./sessionAddress";

const id = "3F2B6C1E-8A4D-4C7E-9B1A-2D5E6F7A8B9C";

describe("readAddress", () => {
  it.each([
    ["nothing to take", "http://h/?x=1#top", [], "", null],
    [
      "an invite id, other parts kept",
      `http://h/p?join=${id}&x=1#top`,
      [["pendingGroupInvite", id]],
      "",
      "http://h/p?x=1#top",
    ],
    ["an id with spaces around it", `http://h/?friendjoin=%20${id}%20`, [["pendingFriendInvite", id]], "", "http://h/"],
    [
      "an id with more after it",
      `http://h/?listjoin=${id}x`,
      [["pendingListInvite", unknownInviteId]],
      "",
      "http://h/",
    ],
    [
      "no id at all",
      "http://h/?join=garbage&friendjoin=",
      [
        ["pendingGroupInvite", unknownInviteId],
        ["pendingFriendInvite", unknownInviteId],
      ],
      "",
      "http://h/",
    ],
    [
      "a spent link, in the fragment",
      "http://h/#error=access_denied&error_code=otp_expired",
      [],
      expiredLinkNotice,
      "http://h/",
    ],
    [
      "an invalid link, described only",
      "http://h/?error_description=Email+link+is+invalid",
      [],
      expiredLinkNotice,
      "http://h/",
    ],
    [
      "another link error",
      "http://h/#error=server_error&error_description=Database+down",
      [],
      failedLinkNotice,
      "http://h/",
    ],
    [
      "an error next to a session fragment",
      "http://h/#access_token=t&error=x",
      [],
      failedLinkNotice,
      "http://h/#access_token=t",
    ],
  ])("%s", (_label, href, invites, notice, cleaned) => {
    expect(readAddress(href)).toEqual({ invites, linkNotice: notice, cleanedHref: cleaned });
  });
});
