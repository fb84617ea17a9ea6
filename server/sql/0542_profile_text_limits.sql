-- The profile's texts that other people see (in groups, chats, friend cards, public profiles, pushes
-- and mail) have a length limit: name 100 characters, motto 200, age 20, gender 100, and at most 10
-- pronouns of 40 characters each. Stored values over a limit are cut to it first, so every row passes
-- and a later save of an old row cannot fail on a text its owner did not touch.
-- Written to run again unchanged: each rule is dropped before it is added.

create or replace function app_private.texts_within(p_texts text[], p_count int, p_length int)
returns boolean language sql immutable parallel safe set search_path = '' as $$
  select p_texts is null
      or (coalesce(cardinality(p_texts), 0) <= p_count
          and not exists (select 1 from unnest(p_texts) t where char_length(t) > p_length))
$$;
revoke all on function app_private.texts_within(text[], int, int) from public;
-- Rules are checked with the writer's rights.
grant execute on function app_private.texts_within(text[], int, int) to anon, authenticated;

alter table public.profiles
  drop constraint if exists profiles_name_length,
  drop constraint if exists profiles_tagline_length,
  drop constraint if exists profiles_age_length,
  drop constraint if exists profiles_gender_identity_length,
  drop constraint if exists profiles_pronouns_length;

update public.profiles set name = left(name, 100) where char_length(name) > 100;
update public.profiles set tagline = left(tagline, 200) where char_length(tagline) > 200;
update public.profiles set age = left(age, 20) where char_length(age) > 20;
update public.profiles set gender_identity = left(gender_identity, 100) where char_length(gender_identity) > 100;
update public.profiles
   set pronouns = (select coalesce(array_agg(left(p.t, 40) order by p.n), '{}')
                     from unnest(pronouns) with ordinality as p(t, n) where p.n <= 10)
 where not app_private.texts_within(pronouns, 10, 40);

alter table public.profiles
  add constraint profiles_name_length check (char_length(name) <= 100),
  add constraint profiles_tagline_length check (char_length(tagline) <= 200),
  add constraint profiles_age_length check (char_length(age) <= 20),
  add constraint profiles_gender_identity_length check (char_length(gender_identity) <= 100),
  add constraint profiles_pronouns_length check (app_private.texts_within(pronouns, 10, 40));
