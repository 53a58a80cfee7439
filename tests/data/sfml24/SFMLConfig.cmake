# Stands in for an installed SFML 2.4, older than the game needs.
set(SFML_FOUND TRUE)
