-- Request counts per kind and key (a client's address, or one key for the whole server) in windows of
-- time, kept in the database so that every instance on it counts the same hits. Only the login role
-- reaches them, through the two functions below.

create table if not exists app_private.rate_counts (
  kind text not null,
  key text not null,
  window_start timestamptz not null,
  hits int not null default 0,
  -- When the row no longer counts for anything (the end of the window after its own).
  stale_at timestamptz not null,
  primary key (kind, key, window_start)
);
create index if not exists rate_counts_stale_idx on app_private.rate_counts (stale_at);
revoke all on app_private.rate_counts from public, anon, authenticated;

-- Takes one hit of p_kind for p_key when that keeps it within p_max hits in the last p_window_s
-- seconds, and answers 0; else answers the seconds until one may be taken, and counts nothing. The
-- last window_s seconds are this window's hits plus the previous window's weighted by how much of it
-- they still cover, so a burst across a window's end gets no second allowance. Hits of one key queue
-- on its row; call it outside a long transaction, which would hold that row until it ends.
create or replace function app_private.take_rate(p_kind text, p_key text, p_window_s int, p_max int)
returns int
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  now_s double precision := extract(epoch from clock_timestamp());
  start_s double precision := floor(now_s / p_window_s) * p_window_s;
  this_window timestamptz := to_timestamp(start_s);
  current_hits int;
  previous_hits int;
begin
  if p_window_s < 1 or p_max < 0 then
    raise exception 'take_rate: window and limit must be positive';
  end if;
  insert into app_private.rate_counts (kind, key, window_start, stale_at)
    values (p_kind, p_key, this_window, to_timestamp(start_s + 2 * p_window_s))
    on conflict (kind, key, window_start) do nothing;
  select hits into current_hits from app_private.rate_counts
    where kind = p_kind and key = p_key and window_start = this_window for update;
  select hits into previous_hits from app_private.rate_counts
    where kind = p_kind and key = p_key and window_start = to_timestamp(start_s - p_window_s);
  if coalesce(previous_hits, 0) * (1 - (now_s - start_s) / p_window_s) + current_hits + 1 > p_max then
    return greatest(1, ceil(start_s + p_window_s - now_s))::int;
  end if;
  update app_private.rate_counts set hits = hits + 1
    where kind = p_kind and key = p_key and window_start = this_window;
  -- Now and then, drop rows that count for nothing any more (a bounded batch, so no caller waits long).
  if random() < 0.02 then
    delete from app_private.rate_counts where ctid in (
      select ctid from app_private.rate_counts where stale_at < clock_timestamp() limit 500);
  end if;
  return 0;
end
$$;

-- Gives back a hit taken in the current window for work that then did not happen.
create or replace function app_private.give_back_rate(p_kind text, p_key text, p_window_s int)
returns void
language sql security definer set search_path = pg_catalog, pg_temp as $$
  update app_private.rate_counts set hits = hits - 1
  where kind = p_kind and key = p_key and hits > 0
    and window_start = to_timestamp(floor(extract(epoch from clock_timestamp()) / p_window_s) * p_window_s);
$$;

revoke all on function app_private.take_rate(text, text, int, int), app_private.give_back_rate(text, text, int) from public;
grant usage on schema app_private to authenticator;
grant execute on function app_private.take_rate(text, text, int, int), app_private.give_back_rate(text, text, int)
  to authenticator;
