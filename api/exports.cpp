// The 64 exports (being built).
