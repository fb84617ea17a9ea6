-- What each table and function is for, kept in the database beside it (and so in schema.sql).

-- Auth ------------------------------------------------------------------------------------------------
comment on table auth.users is 'One account per e-mail address: the person every other row belongs to.';
comment on table auth.sessions is 'A signed-in device: its assurance level (aal1, or aal2 after the second factor) and when it ended.';
comment on table auth.refresh_tokens is 'The refresh tokens of a session, stored hashed; each works once, and using a spent one again ends its session.';
comment on table auth.one_time_tokens is 'A sign-in mail: its link token and 6-digit code, both hashed, usable once until they expire.';
comment on table auth.mfa_factors is 'A user''s second factors (TOTP); a verified one makes the user need an aal2 token everywhere.';
comment on table auth.mfa_challenges is 'A challenge of a factor, answered once with a code before it expires.';
comment on table auth.mfa_factor_state is 'Per factor: the last time step accepted, so a code never works twice, and recent failures, so attempts are limited.';
comment on function auth.jwt() is 'The claims of the current request, set by the server for its transaction.';
comment on function auth.uid() is 'The signed-in caller''s user id from the request''s claims; null for anon.';
comment on function auth.role() is 'The role named by the request''s claims; anon when none.';
comment on function auth.aal_ok() is 'The assurance gate of every row rule, procedure and storage rule: a user with a verified factor is served only with an aal2 token.';
comment on function auth.aal_ok_many(uuid[], jsonb[]) is 'The rule of auth.aal_ok() for many readers at once, in the order given, for the change feed''s checks.';
comment on function auth.owner_only(regclass, name, text[]) is 'Gives a table its owner-only row rules: the assurance gate and, per command, access to the rows whose owner column is the caller.';
comment on function auth.require_open_session(uuid, uuid) is 'Fails unless the caller''s session is still open, so a request sent in one round trip stops at once.';
comment on function auth.session_standing(uuid, uuid, text) is 'A session''s standing outside a request transaction: raises VS401 when it ended, else whether the token''s level is enough.';
comment on function auth.announce_session_end() is 'Announces an ended session on channel vantry_session_ended, so every instance closes the change feeds opened with its tokens.';
comment on function auth.email_key(text) is 'The one rule for comparing e-mail addresses (lower case), the same as the unique index on auth.users.';

-- The planner -----------------------------------------------------------------------------------------
comment on table public.profiles is 'One row per account: the person''s own settings and what others may see of them.';
comment on table public.tasks is 'The planner''s tasks: recurring or one-time, with the days they were done; also the items of trip, event and shared lists.';
comment on table public.books is 'The books a user is reading, with their page progress.';
comment on table public.transactions is 'A user''s money in and out, by category and date.';
comment on table public.trips is 'A user''s trips; each has its own list of tasks.';
comment on table public.events is 'A user''s dated events; each has its own list of tasks.';
comment on table public.custom_themes is 'Colour themes a user made for the app.';
comment on table public.applied_changes is 'The ids of the store''s changes applied for each user, so a batch sent again applies nothing twice.';
comment on function public.apply_changes(jsonb) is 'The store''s one writer: applies a batch of field-level changes to the caller''s rows, each change once, under the caller''s row rules.';
comment on function public.change_time_older(jsonb, text, text) is 'Whether a field''s last applied change is older than the given time (or unknown); no longer called: apply_changes uses app_private.change_time_before.';
comment on function public.change_time_stamp(jsonb, text[], text) is 'Field times with the given fields set to a time, old entries dropped; no longer called: apply_changes uses app_private.change_time_mark.';
comment on function public.make_profile_for_new_user() is 'Gives every new account its profile row from the moment it exists.';
comment on function app_private.change_stamp_for(text, uuid, text[], text) is 'Sets, for this transaction, the field times the next update of one row is to carry.';
comment on function app_private.stamp_change_times() is 'Writes a row''s field times from the stamp apply_changes set, and keeps anyone else from writing them.';
comment on function app_private.change_time_before(jsonb, text, text, text) is 'Whether a field''s last applied change is older than the given time, unknown, or stamped beyond the horizon.';
comment on function app_private.change_time_mark(jsonb, text[], text, text) is 'Field times with the given fields set to a time; entries past the replay window or beyond the horizon are dropped.';
comment on function app_private.change_time_horizon() is 'The latest believable change time: the server''s clock plus the allowed lead.';
comment on function app_private.set_change_time_lead(integer) is 'Records how far ahead of the server''s clock a change time may be; set by the server at start.';
comment on table app_private.change_time_settings is 'One row: how far ahead of the server''s clock a change time is believed, written by the server at start.';
comment on function app_private.delete_trip_tasks() is 'A deleted trip takes the tasks of its list with it.';
comment on function app_private.delete_event_tasks() is 'A deleted event takes the tasks of its list with it.';
comment on function app_private.refuse_long_texts() is 'Refuses a new text longer than its form allows (23514); values stored before are kept until changed.';
comment on function app_private.texts_within(text[], integer, integer) is 'Whether a list of texts keeps to a number of entries and a length each, for the profile''s checks.';

-- Storage ---------------------------------------------------------------------------------------------
comment on table storage.buckets is 'The buckets files are stored in, with their size and type limits and whether they are public.';
comment on table storage.objects is 'What files exist in each bucket and who owns them; row rules on it decide who may write, read or remove one.';
comment on function storage.foldername(text) is 'The folder parts of an object''s name, which row rules test.';
comment on function storage.filename(text) is 'The last part of an object''s name.';
comment on function storage.public_object(text, text) is 'An object of a public bucket, served at its public address without a token or row rules.';
comment on function storage.signed_object(text, text) is 'An object served at a signed address, once the server has checked the signature.';
comment on function storage.is_picture_url(text, text, uuid) is 'Whether a picture address is empty or a public object of the given bucket and folder.';

-- Change feeds ----------------------------------------------------------------------------------------
comment on table realtime.changes is 'The log of row changes of feed tables, which every instance reads to send each change to the subscribers who may read it.';
comment on table realtime.listeners is 'The tables each instance''s sockets listen to; changes of tables no one listens to are not logged.';
comment on table realtime.capture_settings is 'One row: the size limit of a change''s row, written by the server at start.';
comment on table realtime.reader_sets is 'Per table and role, a stand-in for the read rule that finds a row''s readers as one set, used while the rule is the one it was written for.';
comment on function realtime.enable(regclass) is 'Puts a table on the change feed.';
comment on function realtime.disable(regclass) is 'Takes a table off the change feed.';
comment on function realtime.capture() is 'Logs a feed table''s row change and announces its id, when some instance listens to the table.';
comment on function realtime.capture_inserts() is 'Logs the rows one statement inserted into a feed table in one pass, when some instance listens to it.';
comment on function realtime.bounded(jsonb, integer) is 'A row as the log keeps it: whole up to the size limit, else cut to a stand-in marked trimmed.';
comment on function realtime.max_change_bytes() is 'The size limit of a change''s row in the log.';
comment on function realtime.set_max_change_bytes(integer) is 'Records the size limit of a change''s row; set by the server at start.';
comment on function realtime.listen(uuid, text[], text[]) is 'Adds tables an instance listens to.';
comment on function realtime.keep_listening(uuid, text[], text[]) is 'Renews an instance''s whole list of tables, drops its others, and clears instances long gone.';
comment on function realtime.listened(text, text) is 'Whether some instance listens to a table now.';
comment on function realtime.prune(interval) is 'Deletes logged changes older than the given age; answers how many went.';
comment on function realtime.key_columns(regclass) is 'The columns that pick out one row of a table: its primary key, else id.';
comment on function realtime.key_match(regclass) is 'The condition joining a table to a row of it over its key columns.';
comment on function realtime.stage(bigint) is 'For the sender''s check, in a transaction that is rolled back: puts a row back as it was at a change, so a subscriber''s own rules judge it.';
comment on function realtime.stage_old(bigint) is 'As realtime.stage, the row as it was before an update, so one that left a subscriber''s sight reaches them as a delete.';
comment on function realtime.row_is_current(bigint) is 'Whether the table still holds a change''s row exactly as it was then, so it needs no staging.';
comment on function realtime.read_rule(regclass, text) is 'A table''s read rule for a role as one condition over a row and a reader, for checking many readers in one query.';
comment on function realtime.readers(bigint, boolean, text, text[], uuid[], jsonb[], boolean) is 'For the sender: which of the given readers may read a change''s row.';
comment on function realtime.row_readers(regclass, text, jsonb) is 'The readers of a row by its table''s stand-in rule; called only by the feed''s connection.';
comment on function app_private.announce_schema_change() is 'Announces a schema change on channel vantry_schema, so every instance reads its schema cache again.';

-- Social groundwork: blocks, notices, mail ------------------------------------------------------------
comment on table public.blocked_users is 'Who blocked whom; nothing of the social features reaches across a blocked pair.';
comment on table public.notifications is 'The notices in a user''s bell, each made once (by its dedupe key).';
comment on table app_private.mail_outbox is 'Mail waiting for the server''s sender, claimed so that no two servers send one, tried again after a failure.';
comment on table app_private.notice_counts is 'Notices counted per actor, user and clock hour, for the hourly allowance.';
comment on table app_private.notice_settings is 'One row: how many notices one person may send another in an hour, written by the server at start.';
comment on table app_private.rate_counts is 'Request counts per kind and key in windows of time, shared by every instance on the database.';
comment on function app_private.require_user() is 'The signed-in caller of a procedure, or a refusal when there is none or their second factor is still due.';
comment on function app_private.display_name(uuid) is 'How a person is named to others: the profile name, else the user name, else empty.';
comment on function app_private.person_name(uuid) is 'How a person is named in notices: the profile name, else "Someone".';
comment on function app_private.is_blocked_pair(uuid, uuid) is 'Whether either of two people blocked the other.';
comment on function public.block_user(uuid) is 'Blocks a person for the caller and ends what the two shared.';
comment on function public.blocked_user_names() is 'The people the caller blocked, with their names.';
comment on function app_private.after_block(uuid, uuid) is 'Runs each feature''s clean-up after a block.';
comment on function app_private.block_cleanup_friends(uuid, uuid) is 'A block ends the friendship and the pending requests, both ways.';
comment on function app_private.block_cleanup_lists(uuid, uuid) is 'A block ends every list share between the two, both ways, noted as removals.';
comment on function app_private.block_cleanup_groups(uuid, uuid) is 'A block ends the groups the two shared for one of them, with open offers between them.';
comment on function app_private.block_cleanup_chat(uuid, uuid) is 'The chat''s clean-up after a block: nothing, since who takes part is read live.';
comment on function app_private.notify_user(uuid, text, text, text, text, text, uuid) is 'The one writer of notices, in the event''s own transaction; makes none when the kind is off, the pair is blocked or the event was told before.';
comment on function app_private.notifications_check_users() is 'Checks once per inserting statement that each notice''s user exists, in place of the key''s per-row check.';
comment on function app_private.take_notices(uuid, uuid[]) is 'Counts one notice from an actor to each user and says what each gets: the notice, the single "more" notice, or nothing.';
comment on function app_private.more_notice_key(uuid) is 'The dedupe key of the "more" notice of an actor in this hour.';
comment on function app_private.more_notice_title(uuid) is 'The title of the notice that more came from an actor this hour.';
comment on function app_private.more_notice_body(uuid) is 'The text of the notice that more came from an actor this hour.';
comment on function app_private.set_notices_per_hour(integer) is 'Records the hourly allowance of notices; set by the server at start.';
comment on function app_private.queue_mail(text, text, text) is 'Queues one plain mail to exactly one address.';
comment on function app_private.queue_mail(text, text, text, text, text) is 'Queues one mail to exactly one address, with its HTML part and link.';
comment on function app_private.claim_mail(integer) is 'Claims mail for one drain of the sender; a claim that lapsed may be claimed again.';
comment on function app_private.finish_mail(bigint, text) is 'Marks a claimed mail sent, or keeps its error for a later try.';
comment on function app_private.take_rate(text, text, integer, integer) is 'Takes one hit of a kind for a key when that keeps within its limit, else answers the seconds to wait.';
comment on function app_private.give_back_rate(text, text, integer) is 'Gives back a hit for work that then did not happen.';

-- Shared lists ----------------------------------------------------------------------------------------
comment on table public.list_share_invites is 'An invite link to one of an owner''s lists with a permission, read and accepted only through the procedures.';
comment on table public.list_shares is 'One recipient''s share of an owner''s list, with its permission.';
comment on table app_private.list_share_removals is 'An owner''s removal of a person from a list: invites made before it no longer let them in.';
comment on function public.get_list_share_invite(uuid) is 'A list invite, for its owner or a person it still lets in.';
comment on function public.accept_list_share_invite(uuid) is 'Makes or refreshes the caller''s share of an invite''s list.';
comment on function public.list_participant_names(uuid, text, text) is 'Who is on a list by name, for its owner and recipients only.';
comment on function public.toggle_shared_task_complete(uuid, text, boolean) is 'A recipient''s tick of a day on a shared list''s task.';
comment on function app_private.list_invite_open(public.list_share_invites, uuid) is 'Whether an invite still lets a person in: not across a blocked pair, not after a removal.';
comment on function app_private.covering_share(uuid, text, uuid, uuid, uuid) is 'The caller''s share of the owner''s list that holds a task with these list columns, if any.';
comment on function app_private.can_read_tasks(uuid, text, uuid, uuid, uuid) is 'The read rule for another user''s tasks: under a covering share, or a kind on the owner''s public lists.';
comment on function app_private.can_edit_tasks(uuid, text, uuid, uuid, uuid) is 'Whether the caller may add or delete an owner''s task through an edit share.';
comment on function app_private.shape_shared_task() is 'Gives a row written into another user''s list the shape of a list item.';
comment on function app_private.stamp_list_share_invite() is 'Sets an invite''s owner name and time from the database.';
comment on function app_private.note_list_share_removal() is 'Notes an owner''s removal of a recipient, so the old invites no longer let them back.';
comment on function app_private.drop_container_list() is 'A trip or event that goes takes its list''s shares, invites and removal notes with it.';
comment on function app_private.trim_completed_by() is 'A day taken out of a task''s completions takes its "done by" entry with it.';

-- Groups ----------------------------------------------------------------------------------------------
comment on table public.groups is 'Small circles of users who see each other''s weekly figures, cheer each other on and keep a shared calendar.';
comment on table public.group_members is 'Who is in a group, with their nickname there.';
comment on table public.group_invites is 'An invite link to a group, read only through get_group_invite.';
comment on table public.group_events is 'The dates of a group''s shared calendar.';
comment on table public.group_cheers is 'One member''s cheer for another in a group.';
comment on table public.group_ownership_transfers is 'An owner''s offer to hand a group to another member, and its answer.';
comment on table app_private.group_member_removals is 'Who was removed from which group when: an invite made before no longer lets them back.';
comment on table app_private.group_invite_mails is 'Invite mails sent, for the per-sender and per-address limits.';
comment on function public.create_group(uuid, text, text) is 'Makes a group with the caller as its owner and first member.';
comment on function public.get_group_invite(uuid) is 'A group invite for the caller, refused across a blocked pair.';
comment on function public.join_group_by_invite(uuid, text) is 'Makes the caller a member of an invite''s group.';
comment on function public.remove_group_member(uuid, uuid) is 'The owner''s removal of a member, noted so old invites no longer let them back.';
comment on function public.request_group_ownership_transfer(uuid, uuid) is 'The owner''s offer to hand the group to another member.';
comment on function public.respond_group_ownership_transfer(uuid, boolean) is 'The offered member''s answer to an ownership offer.';
comment on function public.group_stats(uuid) is 'The members of one group with the figures the group shows of each.';
comment on function app_private.is_group_member(uuid, uuid) is 'Whether a person is in a group, for the row rules.';
comment on function app_private.is_group_owner(uuid, uuid) is 'Whether a person owns a group, for the row rules.';
comment on function app_private.group_invites_fill() is 'An invite carries the group''s name as it is when the invite is made.';
comment on function app_private.group_events_trim() is 'Trims a group event''s name as the forms do.';
comment on function app_private.group_events_notify() is 'Tells a group''s other members of a new event.';
comment on function app_private.group_members_after_delete() is 'A membership that ends takes its open offers with it, hands an owner''s group on, and removes an empty group.';
comment on function app_private.group_invite_mail(uuid, uuid, text) is 'Checks and records an invite mail within its limits, and answers the group''s name.';
comment on function app_private.member_figures(uuid, date) is 'A person''s planner figures on their own day: completions of the week, today''s, the streak and the total.';
comment on function app_private.is_scheduled_on(text, date, date) is 'The planner''s recurrence rule: whether a task of this frequency and start falls on a day.';
comment on function app_private.local_today(text, timestamp with time zone) is 'Today''s date in a person''s time zone, UTC when unset or unknown.';

-- Friends ---------------------------------------------------------------------------------------------
comment on table public.friendships is 'One row per direction of a friendship, with the nickname one friend gives the other.';
comment on table public.friend_invites is 'A friend invite link, carrying its owner''s name as it was when made.';
comment on table app_private.friend_requests is 'Friend requests and their answers, reached only through the procedures.';
comment on function public.send_friend_request(uuid) is 'The caller''s friend request to a person.';
comment on function public.redeem_friend_invite(uuid) is 'A friend request to an invite link''s owner.';
comment on function public.respond_friend_request(uuid, boolean) is 'The caller''s answer to a pending request; accepting makes the friendship.';
comment on function public.remove_friend(uuid) is 'Ends the caller''s friendship with a person, both ways.';
comment on function public.list_friends() is 'The caller''s friends with their names, nicknames and pictures.';
comment on function public.incoming_friend_requests() is 'The pending requests sent to the caller.';
comment on function public.outgoing_friend_requests() is 'The pending requests the caller sent.';
comment on function public.get_friend_invite(uuid) is 'A friend invite link''s owner, empty across a blocked pair.';
comment on function public.friend_profile(uuid) is 'A friend''s card, while the friendship stands.';
comment on function public.public_profile(uuid) is 'What a person made public of their profile.';
comment on function public.public_list_names(uuid) is 'The list kinds a person made public.';
comment on function public.search_users_by_username(text) is 'People whose user name holds the text, taken literally.';
comment on function app_private.friends_request(uuid, uuid) is 'Makes a friend request unless they are friends, the target asked first, or the pair is blocked.';
comment on function app_private.friends_lock_pair(uuid, uuid) is 'One lock for both directions of a pair, so crossing requests and answers take turns.';
comment on function app_private.friends_profile_is_public(uuid, uuid) is 'Whether a viewer may see an owner''s public profile and lists.';
comment on function app_private.friend_invites_set_owner_name() is 'An invite carries its owner''s name as it was when the link was made.';
comment on function app_private.friend_request_notice_ok(uuid, text) is 'Whether the caller sent or accepted a request, for the friend-request notice route.';

-- Push and the schedule -------------------------------------------------------------------------------
comment on table public.push_subscriptions is 'Each browser''s web push subscription, at most 10 per user.';
comment on table app_private.push_deliveries is 'One push per notice and subscription, waiting for the server''s push sender.';
comment on function app_private.queue_pushes() is 'Queues a push for each subscription of a new notice''s user.';
comment on function app_private.claim_pushes(integer) is 'Claims pushes for one round of the sender, dropping those too old or tried too often.';
comment on function app_private.finish_push(uuid, uuid, text, text) is 'Records how a push went: sent, gone (the subscription goes too), or failed to be tried again.';
comment on function app_private.push_subscription_take_endpoint() is 'A browser''s endpoint belongs to whoever saved it last.';
comment on function app_private.push_subscription_touch() is 'Stamps a subscription''s update time.';
comment on function app_private.push_subscriptions_cap() is 'Keeps a user to at most 10 subscriptions, pushing out those saved longest ago.';
comment on function app_private.run_schedule(timestamp with time zone) is 'Makes the timed notices due now: the daily quote and the weekly recap, each in the user''s own time.';
comment on function app_private.quote_of_the_day(text) is 'The quote of a day, by the same rule as the app''s.';
comment on function app_private.date_key_hash(text) is 'The hash of a date key that picks the day''s quote, as the app computes it.';

-- Support ---------------------------------------------------------------------------------------------
comment on table public.support_tickets is 'The tickets users send to support; nobody reads them back through the API.';
comment on table app_private.support_settings is 'One row: where ticket mail goes, written by the server at start.';
comment on function app_private.set_support_address(text) is 'Records where ticket mail goes; set by the server at start.';
comment on function app_private.support_ticket_fill() is 'Gives a ticket the account''s address and trims its texts as the screen does.';
comment on function app_private.support_ticket_mail() is 'Queues a ticket''s mail to support in the ticket''s own transaction.';

-- Chat ------------------------------------------------------------------------------------------------
comment on table app_private.conversations is 'The conversation of a group, a shared list or two friends; clients reach it only through the procedures.';
comment on table public.messages is 'The messages of a conversation, read and written by its participants.';
comment on function public.get_or_create_group_conversation(uuid) is 'The id of a group''s conversation, made at the first call.';
comment on function public.get_or_create_list_conversation(uuid, text, text, text) is 'The id of a shared list''s conversation, made at the first call.';
comment on function public.get_or_create_friend_conversation(uuid) is 'The id of two friends'' conversation, made at the first call.';
comment on function public.conversation_participant_names(uuid) is 'Who is in a conversation, with names and pictures, for its participants.';
comment on function app_private.is_conversation_participant(uuid, uuid) is 'The one rule of who takes part in a conversation, read live from memberships, shares and friendships.';
comment on function app_private.conversation_people(uuid) is 'Each participant''s name in a conversation.';
comment on function app_private.conversation_member_ids(uuid) is 'The participants of a conversation, for its message notices.';
comment on function app_private.is_message_sender(uuid, uuid) is 'Whether a message is the caller''s own, for the new-message notice route.';
comment on function app_private.may_attach(text, uuid) is 'Whether an attachment''s name is the caller''s own folder in a conversation they are part of.';
comment on function app_private.messages_stamp() is 'Stamps a message''s sending and edit times by the server''s clock.';
comment on function app_private.messages_notify() is 'Tells each other participant of a new message, in the sending transaction.';
comment on function app_private.message_readers(public.messages) is 'Everyone who may read a message, as one set, for the change feed.';
comment on function app_private.message_notice_text(text, text) is 'The text a message''s notice carries.';
comment on function app_private.message_notices_edited() is 'An edited message rewrites its notices'' text.';
comment on function app_private.message_notices_deleted() is 'A deleted message clears its notices'' text and drops pushes not yet sent.';
