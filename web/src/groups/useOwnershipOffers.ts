// Ownership of a group changes hands by offer: offers made to the user, and the user's own open offer
// in the selected group. Either side's answer notifies the other in the background.
import { useEffect, useRef, useState } from "react";
import { useRead } from "../backend/query";
import {
  cancelOwnershipTransfer,
  notifyInBackground,
  readOffersToMe,
  readOwnOpenOffer,
  requestOwnershipTransfer,
  respondOwnershipTransfer,
} from "./calls";
import type { OutgoingOffer, OwnershipOffer } from "./records";

const notifyTransfer = (transferId: unknown, kind: "requested" | "accepted" | "declined") =>
  notifyInBackground("/api/notify-ownership-transfer", { transferId, kind }, "notify ownership transfer failed:");

export function useOffersToMe(userId: string | null, reloadKey: number, reload: () => void) {
  const [incomingOffers, setIncomingOffers] = useState<OwnershipOffer[]>([]);
  useRead(userId ? () => readOffersToMe(userId) : null, { label: "load ownership offers", onData: setIncomingOffers }, [
    userId,
    reloadKey,
  ]);

  const respond = async (offerId: string, accept: boolean) => {
    const { error } = await respondOwnershipTransfer(offerId, accept);
    if (error) {
      console.error("respond to ownership transfer failed:", error);
      return;
    }
    reload();
    notifyTransfer(offerId, accept ? "accepted" : "declined");
  };

  return { incomingOffers, respond };
}

export type OffersToMe = ReturnType<typeof useOffersToMe>;

/** The user's own open offer in a group; a failed read keeps the one of the same group. */
export function useOwnOpenOffer(groupId: string | null, userId: string | null, reloadKey: number, reload: () => void) {
  const [outgoingOffer, setOutgoingOffer] = useState<OutgoingOffer | null>(null);
  const outgoingFor = useRef<string | null>(null);

  useEffect(() => {
    if (!groupId || !userId) setOutgoingOffer(null);
  }, [groupId, userId, reloadKey]);
  useRead(
    groupId && userId ? () => readOwnOpenOffer(groupId, userId) : null,
    {
      label: "load ownership offer",
      onData: (offer) => {
        outgoingFor.current = groupId;
        setOutgoingOffer(offer ?? null);
      },
      onError: () => {
        if (outgoingFor.current !== groupId) setOutgoingOffer(null);
      },
    },
    [groupId, userId, reloadKey],
  );

  const request = async (target: string) => {
    if (!groupId) return;
    const { data, error } = await requestOwnershipTransfer(groupId, target);
    if (error) {
      console.error("request ownership transfer failed:", error);
      return;
    }
    reload();
    notifyTransfer(data, "requested");
  };

  const cancel = async (offerId: string) => {
    await cancelOwnershipTransfer(offerId);
    reload();
  };

  return { outgoingOffer, request, cancel };
}

export type OwnOpenOffer = ReturnType<typeof useOwnOpenOffer>;
