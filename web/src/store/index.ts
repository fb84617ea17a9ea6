// The planner's data store: row mappers, collection sync, first load,
// profile save, user-name save and data export.
export * from "./client";
export * from "./mappers";
export * from "./changes";
export * from "./journal";
export * from "./collections";
export * from "./sync";
export * from "./profile";
export * from "./firstLoad";
export * from "./username";
export * from "./exportData";
export * from "./useCollectionSync";
export * from "./useCollections";
export * from "./useProfileSave";
export * from "./pageLeave";
export * from "./changeFeed";
