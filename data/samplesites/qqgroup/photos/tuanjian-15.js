_Callback({"code":0,"subcode":0,"message":"","data":{"photos":[
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p16\/200",
"commentcnt" : 0,
"name" : "团建16",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p17\/200",
"commentcnt" : 0,
"name" : "团建17",
"uploadtime" : 1369440000
}
]}});