-- The planner's other collections on the change feed, as tasks already are: a user's other windows
-- and devices follow their trips, events, books and transactions live.
select realtime.enable('public.trips'::regclass);
select realtime.enable('public.events'::regclass);
select realtime.enable('public.books'::regclass);
select realtime.enable('public.transactions'::regclass);
