// Error texts (being built).
