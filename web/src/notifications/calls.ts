// The part of the backend client the notification features use. `backendClient` has this shape
// unchanged; tests pass a small fake.
import { backendClient } from "../backend/backendClient";
import type { QueryResult, Row } from "../store/client";
import type { FeedClient } from "../store/changeFeed";

type Answer = PromiseLike<QueryResult>;

export interface NotificationsQuery {
  select(columns: string): {
    eq(
      column: string,
      value: unknown,
    ): {
      order(column: string, options: { ascending: boolean }): { limit(count: number): Answer };
    };
  };
  update(values: Row): {
    eq(column: string, value: unknown): Answer & { in(column: string, values: readonly unknown[]): Answer };
  };
}

export interface SubscriptionsQuery {
  upsert(values: Row, options: { onConflict: string }): Answer;
  delete(): { eq(column: string, value: unknown): { eq(column: string, value: unknown): Answer } };
}

export interface NotificationClient extends FeedClient {
  from(table: "notifications"): NotificationsQuery;
  from(table: "push_subscriptions"): SubscriptionsQuery;
  auth: {
    getSession(): Promise<{ data: { session: { access_token: string } | null } }>;
    onAuthStateChange(callback: (event: string, session: { access_token: string } | null) => void): {
      data: { subscription: { unsubscribe(): void } };
    };
  };
}

/** The page's own backend client, seen through the shape above. */
export const pageNotificationClient = backendClient as unknown as NotificationClient;
