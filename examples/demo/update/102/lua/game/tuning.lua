-- tuning values delivered by version 102
return { speed = 7 }
