-- What a profile and a custom theme may hold: colours as "#" and six hex digits, picture addresses only
-- under the public storage path of the row owner's own folder in the avatars bucket, generated avatars
-- and banner presets only by their known ids. Stored values that would break a rule are rewritten first
-- (pictures emptied, colours set to the default theme's), so no row is lost and every row passes.
-- Written to run again unchanged: each rule is dropped before it is added.

-- null, "" or http(s)://<host>[:port]/storage/v1/object/public/<bucket>/<folder>/<name>. The database
-- does not know the address the server is reached at, so the host is only held to a plain host name;
-- clients draw only addresses under their own storage's prefix.
create or replace function storage.is_picture_url(p_url text, p_bucket text, p_folder uuid)
returns boolean language sql immutable parallel safe set search_path = '' as $$
  select p_url is null or p_url = ''
      or (p_folder is not null and p_bucket ~ '^[a-z0-9][a-z0-9_-]{0,62}$'
          and p_url ~ ('^https?://[A-Za-z0-9.-]+(:[0-9]{1,5})?/storage/v1/object/public/'
                       || p_bucket || '/' || p_folder::text || '/[A-Za-z0-9_-][A-Za-z0-9._-]{0,254}$'))
$$;
revoke all on function storage.is_picture_url(text, text, uuid) from public;
-- Rules are checked with the writer's rights.
grant execute on function storage.is_picture_url(text, text, uuid) to anon, authenticated;

-- ---- custom_themes ----------------------------------------------------------------------------
alter table public.custom_themes
  drop constraint if exists custom_themes_bg_color_rule,
  drop constraint if exists custom_themes_bg_color2_rule,
  drop constraint if exists custom_themes_accent_rule,
  drop constraint if exists custom_themes_background_image_rule;

update public.custom_themes set bg_color = '#1B1716' where bg_color !~ '^#[0-9A-Fa-f]{6}$';
update public.custom_themes set accent = '#C09373' where accent !~ '^#[0-9A-Fa-f]{6}$';
update public.custom_themes set bg_color2 = '' where bg_color2 <> '' and bg_color2 !~ '^#[0-9A-Fa-f]{6}$';
update public.custom_themes set background_image = ''
 where not storage.is_picture_url(background_image, 'avatars', user_id);

alter table public.custom_themes
  add constraint custom_themes_bg_color_rule check (bg_color ~ '^#[0-9A-Fa-f]{6}$'),
  add constraint custom_themes_bg_color2_rule check (bg_color2 = '' or bg_color2 ~ '^#[0-9A-Fa-f]{6}$'),
  add constraint custom_themes_accent_rule check (accent ~ '^#[0-9A-Fa-f]{6}$'),
  add constraint custom_themes_background_image_rule
    check (storage.is_picture_url(background_image, 'avatars', user_id));

-- ---- profiles ---------------------------------------------------------------------------------
alter table public.profiles
  drop constraint if exists profiles_avatar_url_rule,
  drop constraint if exists profiles_profile_background_url_rule,
  drop constraint if exists profiles_avatar_choice_rule,
  drop constraint if exists profiles_profile_background_preset_rule;

update public.profiles set avatar_url = null where not storage.is_picture_url(avatar_url, 'avatars', id);
update public.profiles set profile_background_url = null
 where not storage.is_picture_url(profile_background_url, 'avatars', id);
update public.profiles set avatar_choice = null
 where avatar_choice not in ('leopard', 'croc', 'coravel', 'snake', 'panther', 'paw');
update public.profiles set profile_background_preset = null
 where profile_background_preset not in ('suede', 'cashmere', 'leopard', 'croc', 'oxblood', 'flint');
-- The old single custom theme is moved into custom_themes on a later sign-in: values that the rules
-- above would refuse are dropped from it now, so that move cannot fail on every load.
update public.profiles
   set custom_theme = custom_theme - array_remove(array[
         case when custom_theme->>'bgColor' ~ '^#[0-9A-Fa-f]{6}$' then null else 'bgColor' end,
         case when custom_theme->>'accent' ~ '^#[0-9A-Fa-f]{6}$' then null else 'accent' end,
         case when jsonb_typeof(custom_theme->'backgroundImage') = 'string'
               and storage.is_picture_url(custom_theme->>'backgroundImage', 'avatars', id)
              then null else 'backgroundImage' end], null)
 where jsonb_typeof(custom_theme) = 'object'
   and (custom_theme ? 'bgColor' or custom_theme ? 'accent' or custom_theme ? 'backgroundImage');

alter table public.profiles
  add constraint profiles_avatar_url_rule check (storage.is_picture_url(avatar_url, 'avatars', id)),
  add constraint profiles_profile_background_url_rule
    check (storage.is_picture_url(profile_background_url, 'avatars', id)),
  add constraint profiles_avatar_choice_rule
    check (avatar_choice is null or avatar_choice in ('leopard', 'croc', 'coravel', 'snake', 'panther', 'paw')),
  add constraint profiles_profile_background_preset_rule
    check (profile_background_preset is null
           or profile_background_preset in ('suede', 'cashmere', 'leopard', 'croc', 'oxblood', 'flint'));
